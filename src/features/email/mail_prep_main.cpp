// tervanis_mailprep: prepares one received mail for the reader or the browser copy, in a process of its own.
// The window starts it for each mail under limits the system enforces and ends it when the mail is left.

#include "features/email/mail_prep_protocol.h"

int main(int argc, char **argv)
{
    return tervanis::runMailPrepHelper(argc, argv);
}
