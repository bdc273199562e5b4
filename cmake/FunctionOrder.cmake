# Release builds give every function of ours its own section, and the shell's executable is linked
# (by lld) with the functions that its start-up and an idle hall run laid out together:
# apps/tilehaven/function_order.txt, written by scripts/function-order. The code a running client
# touches then fills far fewer pages, so an idle hall client keeps about 3 MiB less of the
# executable resident. A stale list is harmless: functions it does not name are only laid out less
# well.
target_compile_options(tilehaven_flags INTERFACE $<$<CONFIG:Release>:-ffunction-sections>)

function(tilehaven_order_functions target order_file)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-fuse-ld=lld
                      -Wl,--symbol-ordering-file=${order_file} -Wl,--no-warn-symbol-ordering>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file})
endfunction()
