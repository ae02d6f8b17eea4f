// Kundendemo: eine Klasse mit einem oeffentlichen Attribut, eine davon
// abgeleitete Klasse mit einer Methode, und Vererbung: Die abgeleitete
// Klasse erbt das Attribut kundennummer von ihrer Basisklasse.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cout

class Kunde
{
protected:
    int kundennummer;

public:
    explicit Kunde(int nummer) : kundennummer(nummer)
    {
    }

    int gibKundennummer()
    {
        return kundennummer;
    }

    void setzeKundennummer(int nummer)
    {
        kundennummer = nummer;
    }
};

// Die abgeleitete Klasse: Ein KundeErweitert ist ein Kunde und hat alles,
// was ein Kunde hat, dazu die Methode zeigeKundennummer.
class KundeErweitert : public Kunde
{
public:
    // Gibt die Nummer an den Konstruktor der Basisklasse Kunde weiter.
    explicit KundeErweitert(int nummer) : Kunde(nummer)
    {
    }

    // Eine Methode, die das geerbte Attribut direkt liest.
    void zeigeKundennummer()
    {
        std::cout << kundennummer << std::endl;
    }
};

int main()
{
#ifdef SIGPIPE
    // Nicht Teil der Lektion: Schreibt das Programm in eine Pipe, deren
    // Leser schon beendet ist, soll es trotzdem bis zur Pause laufen.
    // (SIGPIPE gibt es unter Windows nicht, darum das #ifdef.)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Kunde k(4711);
    KundeErweitert ke(815);
    std::cout << "k.kundennummer=" << k.gibKundennummer() << std::endl;
    k.setzeKundennummer(815);
    std::cout << "k.kundennummer=" << k.gibKundennummer() << std::endl;
    std::cout << "ke.zeigeKundennummer() liefert:" << std::endl;
    ke.zeigeKundennummer();
    // Wartet auf einen Tastendruck, damit sich das Fenster nicht gleich
    // schliesst. Was die Pause zurueckgibt, spielt keine Rolle: Das
    // Programm endet immer mit 0.
    int ergebnis = std::system("PAUSE");
    (void)ergebnis; // "benutzt", damit der Compiler nicht warnt
    return 0;
}
