// Zylindervolumen: Klassen und Objekte, der Konstruktor und ein statisches
// Attribut. Jedes Objekt der Klasse Zylinder fragt schon beim Erzeugen, in
// seinem Konstruktor, nach Radius und Hoehe; das statische Attribut nr
// zaehlt die Zylinder, die schon erzeugt sind.
//
// Die Texte sind ohne Umlaute geschrieben (fuer, Hoehe, grosser), damit jede
// Konsole sie richtig zeigt.
#include <csignal>  // std::signal, SIGPIPE: siehe main
#include <cstdlib>  // std::system: die Pause am Ende
#include <iostream> // std::cin und std::cout

class Zylinder
{
public:
    // Der Standardkonstruktor (ein Konstruktor ohne Parameter): Er laeuft,
    // sobald ein Zylinder erzeugt wird. Erst bekommen radius und hoehe den
    // Wert 0, damit ein Zylinder mit 0 rechnet, wenn keine Zahl gelesen
    // werden kann (etwa nach Buchstaben); dann fragt er nach beiden Werten.
    Zylinder() : radius(0), hoehe(0)
    {
        std::cout << "\nGeben Sie den Radius fuer Zylinder Nr." << nr << " ein:";
        std::cin >> radius;
        std::cout << "\nGeben Sie die Hoehe fuer Zylinder Nr." << nr << " ein:";
        std::cin >> hoehe;
        ++nr;
    }

    // Eine Methode: das Volumen, Radius mal Pi mal Radius mal Hoehe.
    double berechneVolumen()
    {
        const double pi = 3.141592653589793;
        return radius * pi * radius * hoehe;
    }

private:
    // Ein statisches Attribut gibt es nur einmal fuer die ganze Klasse, nicht
    // in jedem Objekt: Alle Zylinder teilen sich diesen einen Zaehler.
    static int nr; // die Deklaration: Hier wird nr nur bekannt gemacht.

    // Attribute: Jedes Objekt hat seinen eigenen Radius und seine eigene Hoehe.
    double radius;
    double hoehe;
};

// Die Definition des statischen Attributs: Hier wird es angelegt, mit 0.
int Zylinder::nr = 0;

int main()
{
#ifdef SIGPIPE
    // Nicht Teil der Lektion: Schreibt das Programm in eine Pipe, deren
    // Leser schon beendet ist, soll es trotzdem bis zur Pause laufen.
    // (SIGPIPE gibt es unter Windows nicht, darum das #ifdef.)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Zwei Objekte: Ihre Konstruktoren stellen die Fragen, erst die des
    // ersten Zylinders (Nr.0), dann die des zweiten (Nr.1).
    Zylinder z1;
    Zylinder z2;
    // "kleiner" und "grosser" gehen nach der Reihenfolge, nicht nach der Groesse.
    double v1 = z1.berechneVolumen();
    double v2 = z2.berechneVolumen();
    if (v1 > v2) {
        double tausch = v1;
        v1 = v2;
        v2 = tausch;
    }
    std::cout << "\nVolumen kleiner Zylinder v= " << v1;
    std::cout << "\nVolumen grosser Zylinder v= " << v2 << std::endl;
    // Wartet auf einen Tastendruck, damit sich das Fenster nicht gleich
    // schliesst. Was die Pause zurueckgibt, spielt keine Rolle: Das
    // Programm endet immer mit 0.
    int ergebnis = std::system("PAUSE");
    (void)ergebnis; // "benutzt", damit der Compiler nicht warnt
    return 0;
}
