// The deployed site as a player's phone meets it (deploy/check.sh --live runs it): the page at URL in Debian's
// Chromium held as a phone, trusting the check's throwaway certificate; it signs in through the site's /v1/,
// plays until it scores, leaves the game and waits for the server to rank the run, which it does only when the
// page played the documents the server serves. Prints one JSON line: what it saw; exit status 1 on a failure.
// Usage: node deploy/browser-check.mjs URL
import * as h from '../tests/web/harness.mjs';

const url = process.argv[2];
if (!url) {
  console.error('Usage: node deploy/browser-check.mjs URL');
  process.exit(2);
}
const seen = {url, errors: [], violations: [], failed: [], documents: [], signedIn: false, ranked: false};
let browser;
// a bounded check: whatever hangs, the process ends
const deadline = setTimeout(() => finish('the check took longer than 120 s'), 120000);

async function finish(failure) {
  clearTimeout(deadline);
  if (failure) seen.failure = String(failure);
  console.log(JSON.stringify(seen));
  await browser?.close().catch(() => {});
  process.exit(failure ? 1 : 0);
}

try {
  // the check's certificate is a throwaway one: trusted here, so the offline copy (a service worker) registers
  browser = await h.launch(['--ignore-certificate-errors']);
  const context = await browser.newContext({...h.phone, ignoreHTTPSErrors: true});
  // what the site's Content-Security-Policy refused, as the page's own event reports it
  await context.addInitScript(() => {
    window.pondleViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.pondleViolations.push(`${e.violatedDirective}: ${e.blockedURI || 'inline'}`);
    });
  });
  context.on('response', (r) => { if (r.status() >= 400) seen.failed.push(`${r.status()} ${r.url()}`); });
  context.on('request', (r) => { if (/\/config\/[a-z]+\.json$/.test(r.url())) seen.documents.push(r.url()); });
  const phone = await h.openGame(browser, url, h.phone, context);
  seen.score = await h.signInAndPlay(phone);
  seen.signedIn = (await h.state(phone.page)).services?.signedIn === true;
  await h.leaveTheGame(phone);
  const s = await h.waitFor(phone.page, (n) => n.services?.online?.sentRuns >= 1 && n.services.online.pendingRuns === 0,
                            30000);
  seen.lastRun = s?.services?.online?.lastRun ?? null;
  seen.ranked = seen.lastRun?.ranked === true;
  seen.violations = await phone.page.evaluate(() => window.pondleViolations);
  // a new player has no saved game yet: the server's 404 for it is an answer (the browser logs it as an error)
  seen.failed = seen.failed.filter((f) => !/^404 .*\/v1\/saves\//.test(f));
  seen.errors = phone.errors.filter((e) => !e.startsWith('Failed to load resource'));
  const problems = [];
  if (!seen.signedIn) problems.push('the page did not sign in');
  if (!seen.ranked) problems.push('the server did not rank the run');
  if (seen.errors.length || seen.failed.length) problems.push('console errors or failed requests');
  if (seen.violations.length) problems.push('Content-Security-Policy violations');
  if (!seen.documents.length || seen.documents.some((d) => !d.includes('/v1/config/')))
    problems.push("the page did not take its documents from the server's /v1/config/");
  seen.documents = [...new Set(seen.documents)];
  await finish(problems.join('; '));
} catch (e) {
  await finish(e && e.stack ? e.stack : e);
}
