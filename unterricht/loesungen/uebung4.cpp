// Loesung zu Uebung 4: Die Kundennummer ist nicht mehr oeffentlich. Von
// aussen geht es nur noch ueber die Methoden gibKundennummer und
// setzeKundennummer (Kapselung); protected laesst die abgeleitete Klasse
// das Attribut weiter lesen. Die Ausgabe ist dieselbe wie vorher.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cout

class Kunde
{
public:
    explicit Kunde(int nummer) : kundennummer(nummer)
    {
    }

    int gibKundennummer()
    {
        return kundennummer;
    }

    // Hier koennte die Klasse selbst pruefen, welche Nummern gueltig sind.
    void setzeKundennummer(int neu)
    {
        kundennummer = neu;
    }

protected:
    int kundennummer;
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
    std::cout << "k.kundennummer=" << k.gibKundennummer() << std::endl;
    k.setzeKundennummer(815);
    std::cout << "k.kundennummer=" << k.gibKundennummer() << std::endl;
    std::cout << "ke.zeigeKundennummer() liefert:" << std::endl;
    ke.zeigeKundennummer();
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
