#include <cstdio>
int main() { std::puts("morvat-pos-cli: not built yet"); return 1; }
