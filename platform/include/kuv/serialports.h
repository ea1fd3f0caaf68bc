#pragma once
// Serial ports by their Windows names: "COMn" (n = 1..99) names a device file
// through the settings key "Kuv\SerialPorts": the value "COMn" when present,
// else the value "Pattern" with %1 replaced by n - 1 (default "/dev/ttyS%1",
// so COM1 is /dev/ttyS0). Nothing here opens a device.
#include <kuv/types.h>

#include <QString>
#include <QStringList>

namespace kuv {

constexpr int kMaxComPort = 99;

// The device file of port n (1..99); empty outside that range.
KUV_API QString comPortDevice(int n);
// The port number of "COMn" (case-insensitive, 1..99); 0 for any other text.
KUV_API int comPortNumber(const QString& name);
// "COM1" ... "COM99" whose device file exists, in number order.
KUV_API QStringList availableComPorts();

} // namespace kuv
