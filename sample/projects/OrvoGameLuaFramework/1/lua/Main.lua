-- OrvoGameLuaFramework 1: the hall as shipped inside the app, replaced by the server's version.
function Main()
  printWarning("hall 1: Main started")
end
