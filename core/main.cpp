#include "core/startup.h"

int main() {
    return run_telbinder();
}
