/* An outside program built against an installed tessary: compares the two
 * files it is given and prints the JSON report. */
#include <stdio.h>

#include <tessary.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: consumer A.pdf B.pdf\n");
        return 2;
    }
    const char *report = tessary_compare(argv[1], argv[2]);
    if (report == NULL) {
        fprintf(stderr, "consumer: %s\n", tessary_last_error());
        return 1;
    }
    puts(report);
    tessary_cleanup();
    return 0;
}
