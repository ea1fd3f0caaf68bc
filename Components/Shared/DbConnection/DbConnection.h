#pragma once
// ODBC connections of the database components (unixODBC, the wide API).
