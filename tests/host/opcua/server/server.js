// The OPC UA test server (node-opcua): security policy None, anonymous
// login, on 127.0.0.1:<port>. Run with the folder of the installed packages
// as NODE_PATH:
//   node server.js --port N [--pki FOLDER] [--bench COUNT]
// Address space (namespace 1): one variable of each of the 13 value types
// under string ids ("Boolean" ... "DateTime") and under numeric ids
// 1001 ... 1013 in the same order; "LocalizedText" and "DoubleArray" of types
// the client does not take; "ReadOnly", an Int32 that refuses writes
// (BadNotWritable); with --bench, "Bench.0" ... as Int32. The
// server-status variables (ns=0;i=2258, i=2262) are there by default.
//
// Standard output: one JSON object per line:
//   {"event":"ready","port":N}                       listening (again after a start)
//   {"event":"write","node":"ns=1;s=Int16","type":"Int16","value":2}
//   {"event":"stopped"}  {"event":"set","node":...}  {"event":"bumped","count":N,"t":NS}
//   {"event":"delayed","ms":N}  {"event":"error","text":...}
// Commands on standard input, one per line:
//   set <node> <JSON value>   change a value (a notification follows); <node> as in the write lines
//   bump <count>              add 1 to Bench.0 ... Bench.<count-1> (t: the monotonic clock before)
//   stop | start              shut the server down (connections drop) / listen again
//   delay <ms>                hold the server's event loop that long (answers wait)
//   quit
"use strict";
// node-opcua writes its notices with console.log: they go to standard error, so
// that standard output carries only the JSON lines.
const util = require("util");
console.log = console.info = console.warn = console.debug = (...args) => process.stderr.write(util.format(...args) + "\n");
const path = require("path");
const os = require("os");
const fs = require("fs");
const readline = require("readline");
// Node 18 (Debian 12) has the Web Crypto object only behind a flag; node-opcua needs it.
if (!globalThis.crypto) globalThis.crypto = require("crypto").webcrypto;
const { OPCUAServer } = require("node-opcua-server");
const { Variant, DataType, VariantArrayType } = require("node-opcua-variant");
const { StatusCodes } = require("node-opcua-status-code");
const { nodesets } = require("node-opcua-nodesets");
const { SecurityPolicy, MessageSecurityMode } = require("node-opcua-secure-channel");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { LocalizedText } = require("node-opcua-data-model");

function argument(name, fallback) {
    const i = process.argv.indexOf(name);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const port = parseInt(argument("--port", "4840"), 10);
const pki = argument("--pki", path.join(os.tmpdir(), `kuv-opcua-pki-${process.pid}`));
const benchCount = parseInt(argument("--bench", "0"), 10);

function say(obj) { process.stdout.write(JSON.stringify(obj) + "\n"); }

const types = ["Boolean", "SByte", "Byte", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64", "Float", "Double",
    "String", "DateTime"];
const initial = {
    Boolean: true, SByte: -5, Byte: 200, Int16: -1234, UInt16: 54321, Int32: -100000, UInt32: 4000000000,
    Int64: [0xFFFFFFFF, 0xFFFFFFFE] /* -2 */, UInt64: [0, 5000000000 % 4294967296], Float: 1.5, Double: 2.25,
    String: "Насос", DateTime: new Date(Date.UTC(2024, 0, 2, 3, 4, 5)),
};
initial.UInt64 = [1, 705032704];   // 1 * 2^32 + 705032704 = 5000000000

// Every variable's current value lives here, so it outlives a restart.
const values = new Map();   // node text -> { type, value, arrayType }
const variables = new Map(); // node text -> UAVariable of the running server
for (const t of types) {
    values.set(`ns=1;s=${t}`, { type: t, value: initial[t] });
    values.set(`ns=1;i=${1001 + types.indexOf(t)}`, { type: t, value: initial[t] });
}
values.set("ns=1;s=LocalizedText", { type: "LocalizedText", value: new LocalizedText({ text: "Текст", locale: "ru" }) });
values.set("ns=1;s=DoubleArray", { type: "Double", value: new Float64Array([1, 2, 3]), arrayType: VariantArrayType.Array });
values.set("ns=1;s=ReadOnly", { type: "Int32", value: 7, readOnly: true });
for (let i = 0; i < benchCount; ++i) values.set(`ns=1;s=Bench.${i}`, { type: "Int32", value: 0 });

function variantOf(entry) {
    return new Variant({ dataType: DataType[entry.type], arrayType: entry.arrayType || VariantArrayType.Scalar,
        value: entry.value });
}

function jsonValue(v) {
    if (v instanceof Date) return v.toISOString();
    if (Array.isArray(v) && v.length === 2 && typeof v[0] === "number") {   // 64-bit as [high, low]
        return (BigInt(v[0] >>> 0) << 32n | BigInt(v[1] >>> 0)).toString();
    }
    if (typeof v === "object" && v !== null && "text" in v) return v.text;
    return v;
}

function valueFromJson(type, v) {
    switch (type) {
    case "DateTime": return new Date(v);
    case "Int64":
    case "UInt64": {
        const b = BigInt.asUintN(64, BigInt(v));
        return [Number(b >> 32n), Number(b & 0xFFFFFFFFn)];
    }
    default: return v;
    }
}

let server = null;
let stopping = Promise.resolve();

async function build() {
    const certificateManager = new OPCUACertificateManager({ rootFolder: pki, automaticallyAcceptUnknownCertificate: true });
    const s = new OPCUAServer({
        port,
        hostname: "127.0.0.1",
        resourcePath: "/UA/KuvTest",
        nodeset_filename: [nodesets.standard],
        securityPolicies: [SecurityPolicy.None],
        securityModes: [MessageSecurityMode.None],
        allowAnonymous: true,
        serverCertificateManager: certificateManager,
        buildInfo: { productName: "KuvView test server", buildNumber: "1" },
        serverCapabilities: { maxSessions: 100 },
    });
    await s.initialize();
    const addressSpace = s.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    variables.clear();
    for (const [node, entry] of values) {
        const id = node.substring("ns=1;".length);
        const browseName = id.substring(2);
        const v = ns.addVariable({
            organizedBy: addressSpace.rootFolder.objects,
            nodeId: id,
            browseName: /^\d+$/.test(browseName) ? `N${browseName}` : browseName,
            dataType: entry.type,
            valueRank: entry.arrayType ? 1 : -1,
            minimumSamplingInterval: 50,
            ...(entry.readOnly ? { accessLevel: "CurrentRead", userAccessLevel: "CurrentRead" } : {}),
            value: {
                get: () => variantOf(entry),
                set: (variant) => {
                    entry.value = variant.value;
                    say({ event: "write", node, type: DataType[variant.dataType], value: jsonValue(variant.value) });
                    return StatusCodes.Good;
                },
            },
        });
        variables.set(node, v);
    }
    return s;
}

async function start() {
    await stopping;
    if (server) return;
    server = await build();
    await server.start();
    say({ event: "ready", port });
}

async function stop() {
    if (!server) return;
    const s = server;
    server = null;
    stopping = s.shutdown(0);
    await stopping;
    say({ event: "stopped" });
}

function touch(node) {
    const v = variables.get(node);
    if (v) v.touchValue();
}

async function command(line) {
    const words = line.trim().split(/\s+/);
    switch (words[0]) {
    case "set": {
        const entry = values.get(words[1]);
        if (!entry) return say({ event: "error", text: `no node ${words[1]}` });
        entry.value = valueFromJson(entry.type, JSON.parse(line.trim().split(/\s+/).slice(2).join(" ")));
        touch(words[1]);
        return say({ event: "set", node: words[1], value: jsonValue(entry.value) });
    }
    case "bump": {
        const n = Math.min(parseInt(words[1], 10) || 0, benchCount);
        const t = process.hrtime.bigint().toString();   // the monotonic clock, in ns
        for (let i = 0; i < n; ++i) {
            const node = `ns=1;s=Bench.${i}`;
            values.get(node).value += 1;
            touch(node);
        }
        return say({ event: "bumped", count: n, t });
    }
    case "stop": return stop();
    case "start": return start();
    case "delay": {
        const ms = parseInt(words[1], 10) || 0;
        const end = Date.now() + ms;
        while (Date.now() < end) { /* the event loop is held */ }
        return say({ event: "delayed", ms });
    }
    case "quit":
        await stop();
        process.exit(0);
    case "":
        return;
    default:
        return say({ event: "error", text: `unknown command ${words[0]}` });
    }
}

let queue = Promise.resolve();
readline.createInterface({ input: process.stdin }).on("line", (line) => {
    queue = queue.then(() => command(line)).catch((e) => say({ event: "error", text: String(e && e.message || e) }));
}).on("close", () => {
    queue.then(stop).then(() => process.exit(0));
});

fs.mkdirSync(pki, { recursive: true });
start().catch((e) => {
    say({ event: "error", text: String(e && e.message || e) });
    process.exit(1);
});
