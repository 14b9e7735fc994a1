#include "desktop/run_app.hpp"

int main(int argc, char** argv) { return morvat::run_app(argc, argv); }
