/*
 * Hands the command line to the store and returns its result.
 */
#include "store/StoreServer.h"

int main (int argc, char** argv)
{
    return StoreServer::runFromCommandLine (argc, argv);
}
