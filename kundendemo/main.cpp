#include <csignal>
#include <cstdlib>
#include <iostream>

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
};

int main()
{
#ifdef SIGPIPE
    // Output into a pipe whose reader is gone must not end the run.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Kunde k(4711);
    KundeErweitert ke(815);
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    k.kundennummer = 815;
    std::cout << "k.kundennummer=" << k.kundennummer << std::endl;
    std::cout << "ke.zeigeKundennummer() liefert:" << std::endl;
    ke.zeigeKundennummer();
    // Whatever the pause does, the run ends with status 0.
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
