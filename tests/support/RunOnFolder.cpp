/*
 * Builds a connection string from the folder's drive path, opens it, and runs the whole update
 * with a local RecordingView whose records are dropped afterwards.
 */
#include "RunOnFolder.h"

#include "RecordingView.h"
#include "db/ModMainpub.h"
#include "platform/Connection.h"

namespace talvo::test {

update::RunSummary runUpdateOn(const PayrollFolder& folder) {
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    RecordingView view;
    return update::runUpdate(connection, view);
}

}  // namespace talvo::test
