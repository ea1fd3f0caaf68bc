// The peer of bench_chain: a Node-RED flow of N function nodes, each adding 1 to
// msg.payload, wired one after the other; M messages go in at the first node and
// the last one counts them. Prints "hops/s: <figure>" (N * M hops over the time
// from the first message in to the last one out).
//   node chain.js [N=1000] [M=200]     (node-red found through NODE_PATH)
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const RED = require('node-red');

const nodes = Math.max(1, Number(process.argv[2]) || 1000);
const messages = Math.max(1, Number(process.argv[3]) || 200);
const userDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kuv-nodered-'));

const flow = [{ id: 'chain', type: 'tab', label: 'chain' }];
for (let i = 0; i < nodes; ++i) {
  flow.push({
    id: 'f' + i, type: 'function', z: 'chain', name: '', outputs: 1,
    func: 'msg.payload += 1;\nreturn msg;',
    wires: [[i + 1 < nodes ? 'f' + (i + 1) : 'end']],
  });
}
flow.push({ id: 'end', type: 'function', z: 'chain', name: '', outputs: 0,
            func: 'global.get("arrived")(msg.payload);\nreturn null;', wires: [] });
fs.writeFileSync(path.join(userDir, 'flows.json'), JSON.stringify(flow));

let arrived = 0;
let started = 0n;
function finish(code, text) {
  if (text) console.log(text);
  RED.stop().finally(() => {
    fs.rmSync(userDir, { recursive: true, force: true });
    process.exit(code);
  });
}

RED.init(http.createServer(), {
  userDir,
  flowFile: 'flows.json',
  httpAdminRoot: false,
  httpNodeRoot: false,
  disableEditor: true,
  credentialSecret: false,
  logging: { console: { level: 'off' } },
  functionGlobalContext: {
    arrived: (payload) => {
      if (payload !== undefined && ++arrived === messages) {
        const seconds = Number(process.hrtime.bigint() - started) / 1e9;
        finish(0, `node-red ${RED.version()} chain of ${nodes} function nodes, ${messages} messages\n` +
                  `hops/s: ${(nodes * messages / seconds).toPrecision(3)}`);
      }
    },
  },
});

RED.events.on('flows:started', () => {
  const first = RED.nodes.getNode('f0');
  if (!first) return finish(1, 'the flow did not start');
  started = process.hrtime.bigint();
  for (let m = 0; m < messages; ++m) first.receive({ payload: m });
});
RED.start().catch((e) => finish(1, String(e)));
setTimeout(() => finish(1, 'timed out'), 600000).unref();
