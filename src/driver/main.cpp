#include "driver/dl.hpp"

int main(int argc, char **argv) { return kespMain(argc, argv); }
