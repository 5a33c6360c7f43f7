/*
 * Hands over to the shared test runner, whose result becomes the exit code.
 */
#include "tunnel_test_env.h"

int main(int argc, char** argv)
{
    return runTunnelTests(argc, argv);
}
