# The inputs that once crashed or stalled the page readers, too large to keep in git: written at
# configure time into generated_corpus/<target>/, which the target's corpus test reads beside its
# committed seeds. The first byte chooses the reader, as in the committed seeds.

function(rododez_generated_seed target file content)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/generated_corpus/${target}/${file} "${content}")
endfunction()

# Elements nested 100 000 and 300 000 deep: the readers, and gumbo's own clean-up, recursed once
# per level.
string(REPEAT "<span>" 100000 spans_100k)
string(REPEAT "<span>" 200000 spans_200k)
string(REPEAT "<span>" 300000 spans_300k)
rododez_generated_seed(idp_pages nested_spans_100k "0${spans_100k}")
rododez_generated_seed(idp_pages nested_spans_300k "0${spans_300k}")
rododez_generated_seed(onboarding_pages nested_spans_200k "0<form action='x'>${spans_200k}")
rododez_generated_seed(onboarding_pages nested_spans_300k "0${spans_300k}")

# Stray end tags under a deep stack: the parser walked the whole stack for each of them.
string(REPEAT "<span>" 80000 spans_80k)
string(REPEAT "</x>" 120000 stray_120k)
rododez_generated_seed(idp_pages stray_end_tags_deep "0${spans_80k}${stray_120k}")
# 4 MB of stray end tags, parsed several times with every parse error recorded.
string(REPEAT "</p>" 1000000 stray_4mb)
rododez_generated_seed(onboarding_pages stray_end_tags_4mb "0<form action='x'>${stray_4mb}")

# A form object of 80 000 members: each member was compared with every one before it.
set(members "")
foreach(block RANGE 79)
  set(chunk "")
  foreach(member RANGE 999)
    string(APPEND chunk "\"m${block}_${member}\":0,")
  endforeach()
  string(APPEND members "${chunk}")
endforeach()
rododez_generated_seed(idp_pages form_80k_members "1{${members}\"formInputs\":[]}")

# A megabyte of paragraphs that an hr closes: gumbo nests them without end and ran for most of a
# minute; and a megabyte of comments, whose every end the earlier scan looked for to the end of the
# page.
string(REPEAT "<p><hr><q>" 104000 closed_paragraphs)
rododez_generated_seed(idp_pages paragraphs_closed_by_hr "0${closed_paragraphs}")
string(REPEAT "<!---->" 149000 comments)
rododez_generated_seed(onboarding_pages comments_1mb "0<form action='x'>${comments}")
