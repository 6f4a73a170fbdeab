# The players' texts, one catalogue per language in texts/*.json at the repository's root, are built into the
# game: this writes them into <build>/generated/BuiltinTexts.cpp as string literals (read by src/text/Languages).
# Editing a catalogue re-runs CMake, which rewrites the file only when a text changed. A build without
# PONDLE_EMBED_ALL_TEXTS (the web module, which fetches the player's catalogue) keeps English's texts and only
# the language block of the others: their names and settings, for the settings' list.
if(EMSCRIPTEN)
  set(pondle_embed_all_default OFF)
else()
  set(pondle_embed_all_default ON)
endif()
option(PONDLE_EMBED_ALL_TEXTS "Build every language's texts into the game, not English's alone"
       ${pondle_embed_all_default})
file(GLOB PONDLE_TEXT_CATALOGUES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/texts/*.json)
list(SORT PONDLE_TEXT_CATALOGUES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PONDLE_TEXT_CATALOGUES})
set(pondle_texts_body "")
set(pondle_texts_count 0)
foreach(catalogue IN LISTS PONDLE_TEXT_CATALOGUES)
  file(READ ${catalogue} pondle_text)
  get_filename_component(pondle_text_file ${catalogue} NAME)
  if(pondle_text MATCHES "\\)pondle_texts\"")
    message(FATAL_ERROR "texts/${pondle_text_file} holds the literal's end marker )pondle_texts\"")
  endif()
  set(pondle_text_whole true)
  if(NOT PONDLE_EMBED_ALL_TEXTS AND NOT pondle_text_file STREQUAL "en.json")
    string(JSON pondle_text_language ERROR_VARIABLE pondle_text_error GET "${pondle_text}" language)
    if(pondle_text_error)
      message(FATAL_ERROR "texts/${pondle_text_file}: no language block: ${pondle_text_error}")
    endif()
    set(pondle_text "{\"language\": ${pondle_text_language}, \"texts\": {}}")
    set(pondle_text_whole false)
  endif()
  string(APPEND pondle_texts_body
         "    {\"${pondle_text_file}\", R\"pondle_texts(${pondle_text})pondle_texts\", ${pondle_text_whole}},\n")
  math(EXPR pondle_texts_count "${pondle_texts_count} + 1")
endforeach()
set(PONDLE_BUILTIN_TEXTS ${PONDLE_GENERATED_DIR}/BuiltinTexts.cpp)
file(WRITE ${PONDLE_BUILTIN_TEXTS}.new
     "// Generated from texts/*.json by cmake/EmbedTexts.cmake: edit those files, not this one.\n"
     "#include \"text/Languages.h\"\n\nnamespace pondle::text {\n\n"
     "const EmbeddedCatalogue kEmbeddedCatalogues[] = {\n${pondle_texts_body}    {\"\", \"\", false},\n};\n"
     "const std::size_t kEmbeddedCatalogueCount = ${pondle_texts_count};\n\n} // namespace pondle::text\n")
file(COPY_FILE ${PONDLE_BUILTIN_TEXTS}.new ${PONDLE_BUILTIN_TEXTS} ONLY_IF_DIFFERENT)
