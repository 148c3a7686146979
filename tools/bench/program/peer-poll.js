// The peer of the processor benchmark: the public Node client library polling
// a P1 meter's data at a fixed interval, as its README shows.
//   node peer-poll.js http://127.0.0.3:18080 500
// On SIGTERM it prints {"responses":N,"errors":M} and ends.
'use strict';
const { P1MeterApi } = require('homewizard-energy-api');

const [baseUrl, interval] = [process.argv[2], Number(process.argv[3] || 500)];
const api = new P1MeterApi(baseUrl, { polling: { interval } });
let responses = 0;
let errors = 0;
api.polling.getData.on('response', () => { responses += 1; });
api.polling.getData.on('error', () => { errors += 1; });
api.polling.getData.start();

process.on('SIGTERM', () => {
  api.polling.getData.stop();
  process.stdout.write(JSON.stringify({ responses, errors }) + '\n');
  process.exit(0);
});
