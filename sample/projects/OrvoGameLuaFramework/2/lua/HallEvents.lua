-- EventManager: where the shell hands the native SDKs' callbacks (login, payment, account
-- switch), one per frame. The hall logs each one and shows the latest on its panel; a login
-- answer with code 0 logs the player in.
EventManager = {listeners = {}}
local cjson = require("cjson.safe")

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
  if name == "OnQuickLoginCallback" and self.onLogin then
    local answer = cjson.decode(param)
    if type(answer) == "table" and (answer.code == nil or answer.code == 0) then
      self.onLogin({uid = tostring(answer.uid or ""), nickname = tostring(answer.nickname or answer.uid or "玩家")})
    end
  end
end

-- `login(user)` is called with {uid, nickname} after a successful login.
function EventManager:OnLogin(login)
  self.onLogin = login
end

-- `show(text)` is called with each callback's line.
function EventManager:Listen(show)
  self.listeners[1] = show
end

return EventManager
