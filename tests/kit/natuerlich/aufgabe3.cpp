// Kundendemo: eine Klasse mit einem oeffentlichen Attribut, eine davon
// abgeleitete Klasse mit einer Methode, und Vererbung: Die abgeleitete
// Klasse erbt das Attribut kundennummer von ihrer Basisklasse.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cout

class Kunde
{
public:
    // Ein oeffentliches (public) Attribut: Jeder Code darf es lesen und ihm
    // einen neuen Wert zuweisen, auch main.
    int kundennummer;

    // Der Konstruktor legt die Nummer fest. "explicit" verhindert, dass eine
    // Zahl heimlich in einen Kunden umgewandelt wird.
    explicit Kunde(int nummer) : kundennummer(nummer)
    {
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

    void zeigeMitText()
    {
        std::cout << "Kundennummer: " << kundennummer << std::endl;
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
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    // Eine Zuweisung direkt an das oeffentliche Attribut, ohne Methode.
    k.kundennummer = 815;
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    std::cout << "ke.zeigeKundennummer() liefert:" << std::endl;
    ke.zeigeKundennummer();
    ke.zeigeMitText();
    // Wartet auf einen Tastendruck, damit sich das Fenster nicht gleich
    // schliesst. Was die Pause zurueckgibt, spielt keine Rolle: Das
    // Programm endet immer mit 0.
    int ergebnis = std::system("PAUSE");
    (void)ergebnis; // "benutzt", damit der Compiler nicht warnt
    return 0;
}
