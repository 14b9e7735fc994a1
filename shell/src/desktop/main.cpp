/*
 * Applies the allocator policy before run_app, whose result becomes the exit status.
 */
#include "desktop/run_app.hpp"
#include "platform/allocator_policy.hpp"

int main(int argc, char** argv) {
  morvat::apply_allocator_policy();
  return morvat::run_app(argc, argv);
}
