// Answers next runs with the npm package cron-parser: reads one JSON object a line
// ({"expr":…,"nowMs":…,"tz":…}) from the file named first, writes one a line ({"nextMs":…} or
// {"error":…}) to the file named second.
import { readFileSync, writeFileSync } from 'node:fs';
import { CronExpressionParser } from 'cron-parser';

const [input, output] = process.argv.slice(2);
const answers = [];
for (const line of readFileSync(input, 'utf8').split('\n')) {
  if (!line) continue;
  const { expr, nowMs, tz } = JSON.parse(line);
  try {
    const it = CronExpressionParser.parse(expr, { currentDate: new Date(nowMs), tz });
    answers.push(JSON.stringify({ nextMs: it.next().getTime() }));
  } catch (error) {
    answers.push(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
  }
}
writeFileSync(output, answers.join('\n') + '\n');
