// Loesung zu Uebung 5: Ein Destruktor zaehlt nr wieder herunter, sodass nr
// sagt, wie viele Zylinder gerade leben. Jeder Zylinder merkt sich seine
// eigene Nummer (meineNr), damit man sieht, welcher gerade zerstoert wird.
// Die Zylinder leben in einem inneren Block: Sie werden an dessen Ende
// zerstoert, vor der Pause, in umgekehrter Reihenfolge des Erzeugens.
//
// Vorsicht mit Kopien: Eine Kopie (Zylinder kopie = z1;) entsteht nicht
// durch den Standardkonstruktor, wird aber auch zerstoert. Dann zaehlt nr
// einmal zu oft herunter, bis -1, ausser ein eigener Kopierkonstruktor
// zaehlt auch hoch.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cin und std::cout

class Zylinder
{
public:
    Zylinder() : radius(0), hoehe(0), meineNr(nr)
    {
        std::cout << "\nGeben Sie den Radius fuer Zylinder Nr." << meineNr << " ein:";
        std::cin >> radius;
        std::cout << "\nGeben Sie die Hoehe fuer Zylinder Nr." << meineNr << " ein:";
        std::cin >> hoehe;
        ++nr;
    }

    // Der Destruktor: Er laeuft, wenn der Zylinder zerstoert wird.
    ~Zylinder()
    {
        --nr;
        std::cout << "\nZylinder Nr." << meineNr << " wird zerstoert, es leben noch " << nr;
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
    int meineNr;
};

int Zylinder::nr = 0;

int main()
{
    // Nicht Teil der Uebung, so steht es schon in der Datei: Das Programm
    // laeuft bis zur Pause, auch wenn niemand seine Ausgabe mehr liest.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    {
        Zylinder z1;
        Zylinder z2;
        double v1 = z1.berechneVolumen();
        std::cout << "\nVolumen kleiner Zylinder v= " << v1;
        double v2 = z2.berechneVolumen();
        std::cout << "\nVolumen grosser Zylinder v= " << v2;
    } // Hier endet der Block: erst z2, dann z1 wird zerstoert.
    std::cout << std::endl;
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
