# The engine, the data layer, the data module's declarations and the reports are Qt Core
# only: whatever reaches them through the targets they link must bring in no
# Qt Gui or Widgets, or the layering drifts unseen.

include_guard(GLOBAL)

# velmora_require_no_gui(<target>...)
#
# Walks what each target links (LINK_LIBRARIES, then every dependency's
# INTERFACE_LINK_LIBRARIES, through aliases and generator expressions) and
# stops the configuration with an error naming the target and the chain of
# links by which Qt Gui or Widgets came in. Call it once every target exists.
function(velmora_require_no_gui)
  set(forbidden Qt6::Gui Qt6::Widgets)
  foreach(root IN LISTS ARGN)
    # Breadth first; each queued entry is a chain of targets joined by "|".
    set(queue ${root})
    set(seen ${root})
    while(queue)
      list(POP_FRONT queue chain)
      string(REPLACE "|" ";" chain_list "${chain}")
      list(GET chain_list -1 target)
      get_target_property(imported ${target} IMPORTED)
      set(links)
      if(NOT imported)
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(passed_on ${target} INTERFACE_LINK_LIBRARIES)
      if(passed_on)
        list(APPEND links ${passed_on})
      endif()
      # A generator expression may name a target anywhere inside it
      # ($<LINK_ONLY:...>, a condition): every name that is a target counts.
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${links}")
      list(REMOVE_DUPLICATES names)
      foreach(name IN LISTS names)
        if(NOT TARGET ${name})
          continue()
        endif()
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
          set(name ${aliased})
        endif()
        if(name IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${name})
        if(name IN_LIST forbidden)
          string(REPLACE "|" " -> " path "${chain}|${name}")
          message(FATAL_ERROR "${root} must link Qt Core only, but ${name} comes in: ${path}")
        endif()
        list(APPEND queue "${chain}|${name}")
      endforeach()
    endwhile()
  endforeach()
endfunction()
