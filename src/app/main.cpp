#include "app/morvaneapp.h"

int main(int argc, char **argv)
{
    return morvane::MorvaneApp::main(argc, argv);
}
