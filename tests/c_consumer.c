/* A C host: the header compiles as C and the shared library links. */
#include <stdio.h>
#include <string.h>

#include "tessary.h"

/* The checks run in order and the first that fails ends the program with 1, so "ok" means all of
   them held. */
int main(void) {
    /* Kept for the check after cleanup, which compares this pointer to show that the error text
       stays at one address. */
    const char *err = tessary_last_error();
    if (err == NULL || err[0] != '\0') {
        fprintf(stderr, "tessary_last_error before any call: not an empty text\n");
        return 1;
    }
    if (tessary_init() != 1) {
        fprintf(stderr, "tessary_init did not return 1\n");
        return 1;
    }
    /* The second call shows that cleanup may be repeated. */
    tessary_cleanup();
    tessary_cleanup();
    if (tessary_last_error() != err || err[0] != '\0') {
        fprintf(stderr, "error text changed address or is not empty after cleanup\n");
        return 1;
    }
    /* One null path is enough to fail, though the other is given. */
    if (tessary_compare(NULL, "b.pdf") != NULL || strcmp(tessary_last_error(), "NULL path") != 0) {
        fprintf(stderr, "tessary_compare with a NULL path did not fail with \"NULL path\"\n");
        return 1;
    }
    if (tessary_text(NULL, NULL) != NULL || strcmp(tessary_last_error(), "NULL path") != 0) {
        fprintf(stderr, "tessary_text with a NULL path did not fail with \"NULL path\"\n");
        return 1;
    }
    puts("ok");
    return 0;
}
