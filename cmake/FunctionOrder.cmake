# Release builds give every function of ours its own section, and the shell's executable is linked
# (by lld) with the functions that its start-up, an idle hall and a hand at the table run laid out
# together, those of every frame first: apps/tilehaven/function_order.txt, written by
# scripts/function-order. The code a running client touches then fills far fewer pages, so an idle
# hall client keeps about 3 MiB less of the executable resident, and a frame's code sits on about 20
# pages instead of 65 (fewer TLB and cache misses in a frame that follows a wait). A stale list is
# harmless: functions it does not name are only laid out less well.
target_compile_options(tilehaven_flags INTERFACE $<$<CONFIG:Release>:-ffunction-sections>)

function(tilehaven_order_functions target order_file)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-fuse-ld=lld
                      -Wl,--symbol-ordering-file=${order_file} -Wl,--no-warn-symbol-ordering>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file})
endfunction()
