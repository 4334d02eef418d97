// vlnaddr: sets the I2C address of one module on a CAN bus.
#include "addrtool/addr_flow.h"

int main(int argc, char** argv)
{
    return addr_main(argc, argv);
}
