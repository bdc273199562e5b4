-- The hall's game configuration: the game servers of its two mahjong games. Testers point a
-- game elsewhere from the debug console ("设置URL"), which writes the "url" fields below.
HallConfigConst = {
  game_configs = {
    hzmj = {name = "红中麻将", url = "ws://127.0.0.1:9101/hzmj"},
    gbmj = {name = "国标麻将", url = "ws://127.0.0.1:9102/gbmj"},
  },
}
return HallConfigConst
