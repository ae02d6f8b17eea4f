// Loesung zu Uebung 1: ein dritter Zylinder. Seine Fragen zeigen von
// selbst "Nr.2", denn das statische Attribut nr zaehlt weiter.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cin und std::cout

class Zylinder
{
public:
    Zylinder() : radius(0), hoehe(0)
    {
        std::cout << "\nGeben Sie den Radius fuer Zylinder Nr." << nr << " ein:";
        std::cin >> radius;
        std::cout << "\nGeben Sie die Hoehe fuer Zylinder Nr." << nr << " ein:";
        std::cin >> hoehe;
        ++nr;
    }

    double berechneVolumen()
    {
        const double pi = 3.141592653589793;
        return radius * pi * radius * hoehe;
    }

private:
    static int nr;
    double radius;
    double hoehe;
};

int Zylinder::nr = 0;

int main()
{
    // Nicht Teil der Uebung, so steht es schon in der Datei: Das Programm
    // laeuft bis zur Pause, auch wenn niemand seine Ausgabe mehr liest.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Zylinder z1;
    Zylinder z2;
    Zylinder z3;
    double v1 = z1.berechneVolumen();
    std::cout << "\nVolumen kleiner Zylinder v= " << v1;
    double v2 = z2.berechneVolumen();
    std::cout << "\nVolumen grosser Zylinder v= " << v2;
    double v3 = z3.berechneVolumen();
    std::cout << "\nVolumen dritter Zylinder v= " << v3 << std::endl;
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
