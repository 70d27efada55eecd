/*
 * Holds the home page as one constant string and hands out a view of it; the function itself
 * computes nothing. The work is done by two scripts in the page: one in the head picks the theme
 * before the body exists, and one at the end of the body fills in the date, today's crew and the
 * next seven days from the browser's clock. The second script also fetches the current month's
 * lunar document from the same site, under the path that generateMonths writes, and leaves the
 * label empty when the document or today's entry is absent.
 */
#include "site/HomePage.h"

namespace vork::site {

// The rotation is a remainder over days since 1970: day 18993 gives index 0, 甲班, and 18994 gives
// 1, 丙班. Day 18992 gives -1, which JavaScript's % keeps negative, so 3 is added before the second
// % 3 to reach index 2, 乙班. Eight hours are added to the clock before dividing by the day length,
// so the date turns over at 16:00 UTC, midnight in Shanghai, whatever zone the visitor is in.
// Dates made from these day numbers must be read with the getUTC* methods, since the local getters
// would shift them again.
std::string_view homePageHtml() {
  // One self-contained page: no fonts, scripts or images from anywhere else, so it works offline.
  static constexpr std::string_view kPage = R"HTML(<!DOCTYPE html>
<html lang="zh-CN" data-theme="dark">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>脱硫班组</title>
<script>
  // Set the theme before the first paint, so a light page never flashes dark.
  try {
    document.documentElement.dataset.theme =
        localStorage.getItem('mt-theme') === 'light' ? 'light' : 'dark';
  } catch (e) {}
</script>
<style>
  :root { --bg: #14161c; --card: #1f232d; --text: #f2f2f2; --sub: #9aa3b5; --gold: #e8c37a; --line: #2c3240; }
  :root[data-theme="light"] { --bg: #f5f6f8; --card: #ffffff; --text: #1b1e25; --sub: #5b6473; --gold: #a86f00; --line: #dde1e8; }
  * { box-sizing: border-box; }
  html, body { margin: 0; background: var(--bg); color: var(--text);
    font-family: "Noto Sans CJK SC", "PingFang SC", sans-serif; }
  header { display: flex; align-items: center; gap: 16px; padding: 12px 20px;
    border-bottom: 1px solid var(--line); position: sticky; top: 0; background: var(--bg); }
  header h1 { font-size: 18px; margin: 0; flex: 1; }
  nav a { color: var(--sub); text-decoration: none; margin-left: 12px; }
  nav a:hover { color: var(--gold); }
  button#theme { border: 1px solid var(--line); background: var(--card); color: var(--text);
    border-radius: 16px; padding: 4px 12px; cursor: pointer; }
  main { max-width: 720px; margin: 0 auto; padding: 20px; }
  section { background: var(--card); border: 1px solid var(--line); border-radius: 16px;
    padding: 16px 20px; margin-bottom: 20px; }
  h2 { font-size: 15px; color: var(--sub); margin: 0 0 12px; font-weight: normal; }
  .today { display: flex; align-items: baseline; gap: 20px; flex-wrap: wrap; }
  .shift { font-size: 40px; font-weight: bold; color: var(--gold); }
  .date { font-size: 18px; }
  .lunar { color: var(--sub); }
  table { width: 100%; border-collapse: collapse; }
  td { padding: 6px 0; border-top: 1px solid var(--line); }
  td:last-child { text-align: right; color: var(--gold); }
  ol { margin: 0; padding-left: 20px; line-height: 1.9; }
  footer { text-align: center; color: var(--sub); font-size: 13px; padding: 8px 0 24px; }
  footer a { color: var(--sub); }
</style>
</head>
<body>
<header>
  <h1>脱硫班组</h1>
  <nav><a href="#today">今日</a><a href="#week">本周轮班</a><a href="#honor">光荣榜</a></nav>
  <button id="theme" type="button">浅色</button>
</header>
<main>
  <section id="today">
    <h2>今日班次（北京时间）</h2>
    <div class="today">
      <span class="shift" id="shift">—</span>
      <span class="date" id="date"></span>
      <span class="lunar" id="lunar"></span>
    </div>
  </section>
  <section id="week">
    <h2>未来七天</h2>
    <table id="days"></table>
  </section>
  <section id="honor">
    <h2>光荣榜</h2>
    <ol>
      <li>甲班 — 连续 120 天安全生产无事故</li>
      <li>丙班 — 脱硫效率季度第一</li>
      <li>乙班 — 设备点检零漏项</li>
    </ol>
  </section>
</main>
<footer>VORK 班组站点 · <a href="#honor">光荣榜</a></footer>
<script>
  (function () {
    var crews = ['甲班', '丙班', '乙班'];
    var weekdays = ['日', '一', '二', '三', '四', '五', '六'];
    var dayMs = 86400000;
    // Days since 1970-01-01 in Shanghai time (UTC+8 all year), and the rotation's first day.
    var today = Math.floor((Date.now() + 8 * 3600000) / dayMs);
    var base = 18993;  // 2022-01-01, a day of 甲班
    function crew(day) { return crews[(((day - base) % 3) + 3) % 3]; }
    function civil(day) { return new Date(day * dayMs); }  // read with the getUTC* methods
    function pad(n) { return (n < 10 ? '0' : '') + n; }

    var d = civil(today);
    document.getElementById('shift').textContent = crew(today);
    document.getElementById('date').textContent =
        (d.getUTCMonth() + 1) + '月' + d.getUTCDate() + '日 周' + weekdays[d.getUTCDay()];

    var rows = document.getElementById('days');
    for (var i = 1; i <= 7; i++) {
      var day = civil(today + i);
      var tr = rows.insertRow();
      tr.insertCell().textContent = (day.getUTCMonth() + 1) + '-' + pad(day.getUTCDate()) + ' 周' + weekdays[day.getUTCDay()];
      tr.insertCell().textContent = crew(today + i);
    }

    var month = d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1);
    fetch('/assets/v2/data/lunar/' + month + '.json')
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (doc) {
        var entry = doc && doc[month + '-' + pad(d.getUTCDate())];
        if (entry && typeof entry.l === 'string') document.getElementById('lunar').textContent = '农历' + entry.l;
      })
      .catch(function () {});

    var button = document.getElementById('theme');
    function show(theme) {
      document.documentElement.dataset.theme = theme;
      button.textContent = theme === 'light' ? '深色' : '浅色';
    }
    show(document.documentElement.dataset.theme);
    button.addEventListener('click', function () {
      var next = document.documentElement.dataset.theme === 'light' ? 'dark' : 'light';
      try { localStorage.setItem('mt-theme', next); } catch (e) {}
      show(next);
    });
  })();
</script>
</body>
</html>
)HTML";
  // The view points at static storage, so it stays valid for the life of the program and callers
  // need not copy it. Inside the literal, quotes and backslashes are taken as written, and the
  // text runs to the first )HTML followed by a double quote, so the page itself must not contain
  // that sequence.
  return kPage;
}

}  // namespace vork::site
