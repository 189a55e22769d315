#include "pages.h"

namespace demo {
namespace {

// The client reports each page download through the page's showMessage.
constexpr const char* kShowMessage = R"html(<div id="toast" class="toast" hidden></div>
<script>
window.showMessage = function (text) {
  var toast = document.getElementById('toast');
  toast.textContent = text;
  toast.hidden = false;
  setTimeout(function () { toast.hidden = true; }, 4000);
};
</script>)html";

std::string layout(const std::string& title, const std::string& body) {
    return R"html(<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)html" + title + R"html(</title>
<style>
  body { margin: 0; background: #f5f7fa; color: #334155; font-family: system-ui, sans-serif; }
  main { max-width: 720px; margin: 48px auto; padding: 32px 40px; background: #fff;
         border-radius: 12px; box-shadow: 0 4px 24px rgba(15, 23, 42, .08); }
  h1 { margin-top: 0; font-size: 26px; }
  a { color: #2563eb; }
  nav { margin-bottom: 24px; }
  nav a { margin-right: 16px; }
  code { display: block; padding: 12px; background: #f1f5f9; border-radius: 8px; word-break: break-all; }
  .badge { display: inline-block; padding: 4px 12px; border-radius: 999px; font-weight: 600; }
  .yes { background: #dcfce7; color: #166534; }
  .no { background: #fee2e2; color: #991b1b; }
  button { padding: 8px 18px; border: 0; border-radius: 8px; background: #2563eb; color: #fff;
           font-size: 15px; cursor: pointer; }
  li { margin: 10px 0; }
  .toast { position: fixed; bottom: 24px; left: 50%; transform: translateX(-50%); padding: 10px 20px;
           border-radius: 8px; background: #334155; color: #fff; }
</style>
</head>
<body>
<main>
<nav><a href="/">首页</a><a href="/links">链接与打印</a><a href="/files/report.pdf">下载报告</a></nav>
)html" + body + "\n</main>\n" + kShowMessage + "\n</body>\n</html>\n";
}

}  // namespace

std::string home_page(bool force_update) {
    return layout("Kiru工具 演示站点", std::string(R"html(<h1>Kiru工具 演示站点</h1>
<p>这个页面显示浏览器的 User-Agent，并检查其中是否有 <b>KIRUClient</b>。</p>
<p id="verdict" class="badge"></p>
<code id="ua"></code>
<p>版本接口 <a href="/api/client/version">/api/client/version</a> 当前)html") +
                                                (force_update ? "要求强制更新" : "不要求更新") + R"html(。
<button id="toggle-update">切换</button>（客户端在启动时询问一次）</p>
<script>
  document.getElementById('toggle-update').onclick = function () {
    fetch('/api/demo/force-update?enabled=)html" + (force_update ? "false" : "true") + R"html(', {method: 'POST', body: ''})
      .then(function () { location.reload(); });
  };
  var ua = navigator.userAgent;
  var inClient = ua.indexOf('KIRUClient') !== -1;
  document.getElementById('ua').textContent = ua;
  var verdict = document.getElementById('verdict');
  verdict.textContent = inClient ? '正在 Kiru 客户端中运行' : '不在 Kiru 客户端中';
  verdict.className = 'badge ' + (inClient ? 'yes' : 'no');
</script>)html");
}

std::string links_page(const std::string& other_site_url) {
    return layout("链接与打印", R"html(<h1>链接与打印</h1>
<ul>
  <li><a id="external" href=")html" + other_site_url + R"html(" target="_blank">另一个网站（新窗口，应在系统浏览器中打开）</a></li>
  <li><a id="same-window" href="/">回到首页（同一窗口）</a></li>
  <li><a id="named-window" href=")html" + other_site_url + R"html(" target="report">另一个网站（命名窗口，也在系统浏览器中打开）</a></li>
  <li><a id="relative" href="/" target="_blank">首页（相对地址，新窗口）</a></li>
  <li><a id="mail" href="mailto:support@kiru.example" target="_blank">写信给 support@kiru.example</a></li>
  <li><a id="tel" href="tel:+861012345678" target="_blank">拨打 +86 10 1234 5678</a></li>
  <li><a id="download" href="/files/report.pdf">下载 report.pdf</a></li>
</ul>
<p>按住 Ctrl 或 Shift 点击“回到首页”，也会在系统浏览器中打开。</p>
<button id="open-window" onclick="window.open(')html" + other_site_url + R"html(')">用 window.open 打开另一个网站</button>
<button id="print" onclick="window.print()">打印本页</button>)html");
}

std::string other_site_page() {
    return layout("另一个网站", "<h1>另一个网站</h1>\n<p>这是演示用的另一个源。</p>");
}

}  // namespace demo
