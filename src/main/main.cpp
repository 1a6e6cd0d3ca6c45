#include "main/startup.hpp"

int main(int argc, char** argv) {
    talvo::shell_main(argc, argv);
}
