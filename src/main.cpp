// The Quorvane executable.
#include "ui/QuorvaneApplication.h"

int main(int argc, char** argv) {
    return quorvane::runQuorvaneApplication(argc, argv);
}
