// The simulated sensor-network device server as its own process.
#include <SensorNetSim.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kuv::sensornet::sim::runSensorNetDaemon(argc, argv);
}
