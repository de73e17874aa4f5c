// The korvil executable: reads the Linux platform's command-line options and
// runs the program.
int korvil_main(int argc, char** argv);

int main(int argc, char** argv) { return korvil_main(argc, argv); }
