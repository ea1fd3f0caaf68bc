// Prints the byte fixtures of test_opcua_encoding.cpp as encoded by
// node-opcua (the test server's packages): run once and paste the output.
//   NODE_PATH=<cache>/node-opcua-2.182.0/node_modules node make_fixtures.js
"use strict";
const util = require("util");
console.log = console.warn = (...a) => process.stderr.write(util.format(...a) + "\n");
const out = (...a) => process.stdout.write(util.format(...a) + "\n");
const { BinaryStream } = require("node-opcua-binary-stream");
const { Variant, DataType, VariantArrayType } = require("node-opcua-variant");
const { DataValue } = require("node-opcua-data-value");
const { encodeNodeId, encodeExpandedNodeId } = require("node-opcua-basic-types");
const { resolveNodeId, makeExpandedNodeId, ExpandedNodeId, NodeId, NodeIdType } = require("node-opcua-nodeid");
const { StatusCodes } = require("node-opcua-status-code");
const { DiagnosticInfo, LocalizedText, QualifiedName } = require("node-opcua-data-model");
const t = require("node-opcua-types");
const { HelloMessage, packTcpMessage } = require("node-opcua-transport");

function hex(write) {
    const s = new BinaryStream(Buffer.alloc(4096));
    write(s);
    return s.buffer.subarray(0, s.length).toString("hex");
}
function body(id, obj) {   // a service body: its encoding's node id, then the fields
    return hex((s) => { encodeNodeId(resolveNodeId(`ns=0;i=${id}`), s); obj.encode(s); });
}
function fixture(name, h) { out(`    {"${name}", "${h}"},`); }

const date = new Date(Date.UTC(2024, 0, 2, 3, 4, 5));
out("// variants");
const variants = {
    Boolean: true, SByte: -5, Byte: 200, Int16: -1234, UInt16: 54321, Int32: -100000, UInt32: 4000000000,
    Int64: [0xFFFFFFFF, 0xFFFFFFFE], UInt64: [1, 705032704], Float: 1.5, Double: 2.25, String: "Насос", DateTime: date,
    Guid: "72962B91-FA75-4AE6-8D28-B404DC7DAF63", ByteString: Buffer.from([1, 2, 3]), XmlElement: "<a/>",
    NodeId: resolveNodeId("ns=1;s=Pump"), StatusCode: StatusCodes.BadNodeIdUnknown,
    QualifiedName: new QualifiedName({ namespaceIndex: 2, name: "Q" }),
    LocalizedText: new LocalizedText({ locale: "ru", text: "Текст" }),
};
for (const [type, value] of Object.entries(variants))
    fixture(type, hex((s) => new Variant({ dataType: DataType[type], arrayType: VariantArrayType.Scalar, value }).encode(s)));
fixture("NullString", hex((s) => new Variant({ dataType: DataType.String, value: null }).encode(s)));
fixture("DoubleArray", hex((s) => new Variant({ dataType: DataType.Double, arrayType: VariantArrayType.Array,
    value: new Float64Array([1, 2, 3]) }).encode(s)));
fixture("Int32Matrix", hex((s) => new Variant({ dataType: DataType.Int32, arrayType: VariantArrayType.Matrix,
    dimensions: [2, 2], value: new Int32Array([1, 2, 3, 4]) }).encode(s)));
fixture("StringArray", hex((s) => new Variant({ dataType: DataType.String, arrayType: VariantArrayType.Array,
    value: ["a", null, "bc"] }).encode(s)));

out("// node ids");
for (const n of ["ns=0;i=5", "ns=1;i=1001", "ns=300;i=70000", "ns=1;s=Насос", "ns=2;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63",
    "ns=3;b=AQID"])
    fixture(n, hex((s) => encodeNodeId(resolveNodeId(n), s)));
fixture("expanded", hex((s) => encodeExpandedNodeId(new ExpandedNodeId(NodeIdType.NUMERIC, 1001, 0, "urn:x", 5), s)));

out("// data values");
fixture("DataValueAll", hex((s) => new DataValue({
    value: new Variant({ dataType: DataType.Int32, value: 7 }), statusCode: StatusCodes.UncertainInitialValue,
    sourceTimestamp: date, sourcePicoseconds: 10, serverTimestamp: new Date(Date.UTC(2024, 0, 2, 3, 4, 6)),
    serverPicoseconds: 20,
}).encode(s)));
fixture("DataValueEmpty", hex((s) => new DataValue({}).encode(s)));
fixture("DiagnosticInfo", hex((s) => {
    const { encodeDiagnosticInfo } = require("node-opcua-data-model");
    encodeDiagnosticInfo(new DiagnosticInfo({ symbolicId: 1, namespaceURI: 2, locale: 3, localizedText: 4,
        additionalInfo: "more", innerStatusCode: StatusCodes.BadTimeout,
        innerDiagnosticInfo: new DiagnosticInfo({ additionalInfo: "inner" }) }), s);
}));

out("// requests");
const header = { authenticationToken: resolveNodeId("ns=0;i=4242"), timestamp: date, requestHandle: 5, timeoutHint: 5000 };
fixture("ReadRequest", body(631, new t.ReadRequest({ requestHeader: header, maxAge: 0, timestampsToReturn: 2,
    nodesToRead: [{ nodeId: resolveNodeId("ns=0;i=2258"), attributeId: 13 }, { nodeId: resolveNodeId("ns=1;s=Int16"), attributeId: 13 }] })));
fixture("WriteRequest", body(673, new t.WriteRequest({ requestHeader: header, nodesToWrite: [
    { nodeId: resolveNodeId("ns=1;s=Int16"), attributeId: 13, value: { value: { dataType: DataType.Int16, value: 2 } } }] })));
fixture("CreateSubscriptionRequest", body(787, new t.CreateSubscriptionRequest({ requestHeader: header,
    requestedPublishingInterval: 500, requestedLifetimeCount: 10000, requestedMaxKeepAliveCount: 1,
    maxNotificationsPerPublish: 10, publishingEnabled: true, priority: 0 })));
fixture("CreateMonitoredItemsRequest", body(751, new t.CreateMonitoredItemsRequest({ requestHeader: header,
    subscriptionId: 3, timestampsToReturn: 2, itemsToCreate: [{ itemToMonitor: { nodeId: resolveNodeId("ns=1;i=1006"), attributeId: 13 },
        monitoringMode: 2, requestedParameters: { clientHandle: 9, samplingInterval: 250, filter: null, queueSize: 1, discardOldest: true } }] })));
fixture("PublishRequest", body(826, new t.PublishRequest({ requestHeader: header,
    subscriptionAcknowledgements: [{ subscriptionId: 3, sequenceNumber: 17 }] })));
fixture("DeleteSubscriptionsRequest", body(847, new t.DeleteSubscriptionsRequest({ requestHeader: header, subscriptionIds: [3] })));
fixture("CloseSessionRequest", body(473, new t.CloseSessionRequest({ requestHeader: header, deleteSubscriptions: true })));
fixture("OpenSecureChannelRequest", body(446, new t.OpenSecureChannelRequest({ requestHeader: { ...header, authenticationToken: null },
    clientProtocolVersion: 0, requestType: 0, securityMode: 1, clientNonce: Buffer.alloc(0), requestedLifetime: 600000 })));
const token = new t.AnonymousIdentityToken({ policyId: "anonymous" });
fixture("ActivateSessionRequest", body(467, new t.ActivateSessionRequest({ requestHeader: header,
    clientSignature: { algorithm: null, signature: null }, clientSoftwareCertificates: [], localeIds: [],
    userIdentityToken: token, userTokenSignature: { algorithm: null, signature: null } })));
fixture("Hello", packTcpMessage("HEL", new HelloMessage({ protocolVersion: 0, receiveBufferSize: 65535, sendBufferSize: 65535,
    maxMessageSize: 16777216, maxChunkCount: 4096, endpointUrl: "opc.tcp://127.0.0.1:4840/UA" })).toString("hex"));

out("// responses");
const rheader = { timestamp: date, requestHandle: 5, serviceResult: StatusCodes.Good,
    serviceDiagnostics: new DiagnosticInfo({ additionalInfo: "diag" }), stringTable: ["one"] };
fixture("ReadResponse", body(634, new t.ReadResponse({ responseHeader: rheader, results: [
    new DataValue({ value: new Variant({ dataType: DataType.Double, value: 2.5 }), sourceTimestamp: date }),
    new DataValue({ statusCode: StatusCodes.BadNodeIdUnknown })] })));
const change = new t.DataChangeNotification({ monitoredItems: [
    { clientHandle: 9, value: new DataValue({ value: new Variant({ dataType: DataType.Int32, value: 42 }) }) },
    { clientHandle: 10, value: new DataValue({ value: new Variant({ dataType: DataType.String, value: "Ω" }) }) }] });
const statusChange = new t.StatusChangeNotification({ status: StatusCodes.Good });
fixture("PublishResponse", body(829, new t.PublishResponse({ responseHeader: rheader, subscriptionId: 3,
    availableSequenceNumbers: [17], moreNotifications: true,
    notificationMessage: { sequenceNumber: 17, publishTime: date, notificationData: [statusChange, change] }, results: [0] })));
fixture("ServiceFault", body(397, new t.ServiceFault({ responseHeader: { ...rheader, serviceResult: StatusCodes.BadSessionIdInvalid } })));
