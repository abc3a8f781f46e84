// Corvane: collects Xigua Video videos into a folder.
// The window and its start-up arrive with the application shell; until then the
// executable only proves that the layers link together.
#include <cstdio>

int main() {
    std::puts("Corvanev9.3");
    return 0;
}
