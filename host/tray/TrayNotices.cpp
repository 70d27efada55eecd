/*
 * Maps each kind of trouble to fixed Chinese notification text; the failure's own English line is
 * never passed in, so the body can only point to the log.
 */
#include "host/tray/TrayNotices.h"

namespace vork::host {
namespace {

// Where the English line that says why went.
constexpr const char* kInTheLog = "详情见系统日志。";

}  // namespace

Notification cardFailureNotice(CardTrouble trouble) {
  switch (trouble) {
    case CardTrouble::noDisplay:
      return {.summary = "桌面卡片未能打开：没有可用的显示", .body = "请在图形桌面中登录后再打开。"};
    case CardTrouble::noDesktopLayer:
      return {.summary = "这个桌面放不下桌面卡片", .body = "托盘图标和状态栏同样显示今天的班组。"};
    case CardTrouble::cannotStart:
      // Two string literals cannot be joined with +, so the first becomes a std::string.
      return {.summary = "桌面卡片程序无法启动", .body = std::string("请重新安装 VORK 小组件。\n") + kInTheLog};
    case CardTrouble::ended:
      return {.summary = "桌面卡片意外退出", .body = std::string("可从托盘菜单再次打开。\n") + kInTheLog};
  }
  // Reached only by a value outside the cases; without it the function would end with no return.
  return {.summary = "桌面卡片意外退出", .body = kInTheLog};
}

Notification appFailureNotice(AppTrouble trouble) {
  switch (trouble) {
    case AppTrouble::notInstalled:
      return {.summary = "无法打开 VORK：没有安装", .body = "请先安装 VORK，再从托盘打开。"};
    case AppTrouble::cannotStart:
      return {.summary = "VORK 未能启动", .body = std::string("请稍后再试。\n") + kInTheLog};
  }
  return {.summary = "VORK 未能启动", .body = kInTheLog};
}

}  // namespace vork::host
