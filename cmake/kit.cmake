# The teacher's kit's two build targets, outside the default build: the UML
# class diagrams drawn from their text sources with Graphviz's dot, into
# unterricht/uml/ beside them (the pages show those pictures; after a change
# of a .dot file, run this target and commit the pictures), and the students'
# sheet as printable HTML (pandoc), into the build's folder. Without the tool
# each target says what to install.
find_program(KIT_DOT dot)
find_program(KIT_PANDOC pandoc)

set(kit_diagrams zylinder kunde)
if(KIT_DOT)
  set(commands)
  foreach(diagram IN LISTS kit_diagrams)
    list(APPEND commands COMMAND "${KIT_DOT}" -Tsvg "unterricht/uml/${diagram}.dot" -o "unterricht/uml/${diagram}.svg")
  endforeach()
  add_custom_target(
    uml ${commands}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Drawing the class diagrams into unterricht/uml/")
else()
  add_custom_target(uml COMMAND "${CMAKE_COMMAND}" -E echo "The class diagrams need Graphviz's dot: sudo apt-get install graphviz"
                    COMMAND "${CMAKE_COMMAND}" -E false)
endif()

set(kit_sheet "${PROJECT_BINARY_DIR}/AUFGABEN.html")
if(KIT_PANDOC)
  add_custom_target(
    aufgaben_html
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PROJECT_SOURCE_DIR}/unterricht/uml"
            "${PROJECT_BINARY_DIR}/unterricht/uml"
    COMMAND "${KIT_PANDOC}" --standalone --from=gfm --wrap=none --metadata=title:Aufgaben --metadata=lang:de
            "--include-in-header=${PROJECT_SOURCE_DIR}/unterricht/druck.html" "${PROJECT_SOURCE_DIR}/AUFGABEN.md" -o
            "${kit_sheet}"
    COMMENT "The students' sheet to print: ${kit_sheet}, for the browser's print (or its PDF)")
else()
  add_custom_target(
    aufgaben_html COMMAND "${CMAKE_COMMAND}" -E echo "The printable sheet needs pandoc: sudo apt-get install pandoc"
                          COMMAND "${CMAKE_COMMAND}" -E false)
endif()
