{"name": "Hidden/RadialBlur", "supported": true}
