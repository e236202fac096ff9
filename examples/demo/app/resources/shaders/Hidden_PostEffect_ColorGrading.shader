{"name": "Hidden/PostEffect/ColorGrading", "supported": true}
