#include <csignal>
#include <cstdlib>
#include <iostream>

class Zylinder
{
public:
    // A read that stores no number (failed stream, end of input) leaves 0.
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
#ifdef SIGPIPE
    // Output into a pipe whose reader is gone must not end the run.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Zylinder z1;
    Zylinder z2;
    double v1 = z1.berechneVolumen();
    std::cout << "\nVolumen kleiner Zylinder v= " << v1;
    double v2 = z2.berechneVolumen();
    std::cout << "\nVolumen grosser Zylinder v= " << v2 << std::endl;
    // Whatever the pause does, the run ends with status 0.
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
