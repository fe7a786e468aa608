#include "app/bootstrap.h"
#include "services/observability/error_reporter.h"

int main(int argc, char *argv[])
{
    // The error reporter comes first, so that everything start-up records is also reported.
    return tervanis::initSentry([&] { return tervanis::bootstrap(argc, argv); });
}
