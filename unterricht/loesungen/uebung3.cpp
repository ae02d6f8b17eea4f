// Loesung zu Uebung 3: eine zweite Methode in der abgeleiteten Klasse.
// ke kann beide Methoden aufrufen; k nicht, denn Kunde hat keine von
// beiden: Vererbung geht nur von der Basisklasse zur abgeleiteten Klasse.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cout

class Kunde
{
public:
    int kundennummer;

    explicit Kunde(int nummer) : kundennummer(nummer)
    {
    }
};

class KundeErweitert : public Kunde
{
public:
    explicit KundeErweitert(int nummer) : Kunde(nummer)
    {
    }

    void zeigeKundennummer()
    {
        std::cout << kundennummer << std::endl;
    }

    // Die zweite Methode: die Nummer mit einem Text davor.
    void zeigeMitText()
    {
        std::cout << "Kundennummer: " << kundennummer << std::endl;
    }
};

int main()
{
    // Nicht Teil der Uebung, so steht es schon in der Datei: Das Programm
    // laeuft bis zur Pause, auch wenn niemand seine Ausgabe mehr liest.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Kunde k(4711);
    KundeErweitert ke(815);
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    k.kundennummer = 815;
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    std::cout << "ke.zeigeKundennummer() liefert:" << std::endl;
    ke.zeigeKundennummer();
    ke.zeigeMitText();
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
