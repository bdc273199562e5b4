-- EventManager: where the shell hands the native SDKs' callbacks (login, payment, account
-- switch), one per frame. The hall logs each one and shows the latest on its panel.
EventManager = {listeners = {}}

local LABELS = {
  OnQuickLoginCallback = "登录结果",
  OnQuickLogoutCallback = "已登出",
  OnQuickSwitchAccount = "切换账号",
  OnQuickPay = "支付结果",
  OnQuickExit = "退出",
  WechatLoginCallback = "微信登录",
  WechatPayCallback = "微信支付",
  AliPayCallback = "支付宝",
}

function EventManager:SendEvent(name, param)
  printWarning("hall: native " .. name .. " " .. param)
  local listener = self.listeners[1]
  if listener then listener((LABELS[name] or name) .. ": " .. param) end
end

-- `show(text)` is called with each callback's line.
function EventManager:Listen(show)
  self.listeners[1] = show
end

return EventManager
