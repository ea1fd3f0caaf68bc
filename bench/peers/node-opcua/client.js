// The peer of bench_opcua: node-opcua-client (the test server's packages,
// tests/host/opcua/server/install) with the same settings as ours, against the
// same server. Run with NODE_PATH=<cache>/node-opcua-2.182.0/node_modules:
//   node client.js ENDPOINT READS ITEMS
// Prints JSON lines: {"event":"reads","median_us":...} after READS Read round
// trips of ns=1;s=Int32; {"event":"subscribed"} once ITEMS monitored items
// "Bench.i" have their first values; then for every line "expect V" on its
// input, {"event":"delivered","t":NS,"first":NS} when every item has reached V
// (NS: the monotonic clock, as the server's "bumped" line gives it; first: when
// the first of them did).
"use strict";
const util = require("util");
console.log = console.warn = console.info = (...a) => process.stderr.write(util.format(...a) + "\n");
const readline = require("readline");
const { OPCUAClient, AttributeIds, ClientSubscription, ClientMonitoredItemGroup, TimestampsToReturn,
    MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");

const [endpoint, readsText, itemsText] = process.argv.slice(2);
const reads = parseInt(readsText, 10), count = parseInt(itemsText, 10);
const say = (o) => process.stdout.write(JSON.stringify(o) + "\n");

async function main() {
    const client = OPCUAClient.create({
        endpointMustExist: false, securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
        connectionStrategy: { maxRetry: 0 }, defaultSecureTokenLifetime: 600000, requestedSessionTimeout: 600000,
    });
    await client.connect(endpoint);
    const session = await client.createSession();
    const times = [];
    for (let i = 0; i < reads; ++i) {
        const t0 = process.hrtime.bigint();
        await session.read({ nodeId: "ns=1;s=Int32", attributeId: AttributeIds.Value });
        times.push(Number(process.hrtime.bigint() - t0) / 1000);
    }
    times.sort((a, b) => a - b);
    say({ event: "reads", median_us: times[Math.floor(times.length / 2)] });

    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 500, requestedLifetimeCount: 10000, requestedMaxKeepAliveCount: 1,
        maxNotificationsPerPublish: 10, publishingEnabled: true, priority: 0,
    });
    await new Promise((resolve) => subscription.on("started", resolve));
    const items = [];
    for (let i = 0; i < count; ++i) items.push({ nodeId: `ns=1;s=Bench.${i}`, attributeId: AttributeIds.Value });
    const group = ClientMonitoredItemGroup.create(subscription, items,
        { samplingInterval: 250, discardOldest: true, queueSize: 1 }, TimestampsToReturn.Both);
    const latest = new Array(count).fill(undefined);
    let expected = null, reached = 0, started = 0, subscribed = false, first = null;
    group.on("changed", (item, dataValue, index) => {
        const v = dataValue.value.value;
        if (latest[index] === undefined) ++started;
        latest[index] = v;
        if (started === count && !subscribed) {
            subscribed = true;
            say({ event: "subscribed" });
        }
        if (expected !== null && v === expected) {
            if (reached === 0) first = process.hrtime.bigint().toString();
            if (++reached === count) {
                say({ event: "delivered", t: process.hrtime.bigint().toString(), first });
                expected = null;
            }
        }
    });
    readline.createInterface({ input: process.stdin }).on("line", (line) => {
        const [word, value] = line.trim().split(/\s+/);
        if (word === "expect") {
            expected = parseInt(value, 10);
            reached = latest.filter((v) => v === expected).length;
        }
    }).on("close", async () => {
        await subscription.terminate();
        await session.close();
        await client.disconnect();
        process.exit(0);
    });
}

main().catch((e) => {
    say({ event: "error", text: String(e && e.message || e) });
    process.exit(1);
});
