#include <cstdio>

// Until the window exists the program only says what it is.
int main() {
    std::puts("Rir Edivazuze 3: desktop maintenance utility (engine only; the window is not built yet).");
    return 0;
}
