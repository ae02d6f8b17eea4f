// Loesung zu Uebung 6: Ein Zylinder nimmt keinen negativen Radius und keine
// negative Hoehe an, sondern fragt noch einmal. Wer mehr will: Auch
// Buchstaben statt einer Zahl fuehren zu einer neuen Frage.
//
// Die Schleife muss auch aufhoeren koennen: am Ende der Eingabe (Strg-D),
// sonst fragte sie ohne Ende, und wenn die Ausgabe nicht mehr geht (etwa in
// eine Pipe, deren Leser schon fertig ist), denn dann sieht niemand mehr
// die Fragen.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cin und std::cout
#include <limits>   // std::numeric_limits: fuer std::cin.ignore

class Zylinder
{
public:
    Zylinder() : radius(0), hoehe(0)
    {
        radius = liesWert("\nGeben Sie den Radius fuer Zylinder Nr.");
        hoehe = liesWert("\nGeben Sie die Hoehe fuer Zylinder Nr.");
        ++nr;
    }

    double berechneVolumen()
    {
        const double pi = 3.141592653589793;
        return radius * pi * radius * hoehe;
    }

private:
    // Stellt die Frage, bis eine Zahl kommt, die nicht negativ ist, und
    // gibt sie zurueck; am Ende der Eingabe oder der Ausgabe gibt sie 0
    // zurueck.
    double liesWert(const char* frage)
    {
        for (;;) {
            std::cout << frage << nr << " ein:";
            double wert = 0;
            if (std::cin >> wert) {
                if (wert >= 0) {
                    return wert;
                }
                std::cout << "\nBitte keine negative Zahl.";
            } else if (std::cin.eof()) {
                return 0;
            } else {
                // Keine Zahl: den Fehler loeschen, den Rest der Zeile
                // ueberspringen, und noch einmal fragen.
                std::cin.clear();
                std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
                std::cout << "\nBitte eine Zahl.";
            }
            if (!std::cout) {
                return 0;
            }
        }
    }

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
    double v1 = z1.berechneVolumen();
    std::cout << "\nVolumen kleiner Zylinder v= " << v1;
    double v2 = z2.berechneVolumen();
    std::cout << "\nVolumen grosser Zylinder v= " << v2 << std::endl;
    int ergebnis = std::system("PAUSE");
    (void)ergebnis;
    return 0;
}
